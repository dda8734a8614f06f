vendrel_test(ustream_oauth MODULES core platform parse ustream)
