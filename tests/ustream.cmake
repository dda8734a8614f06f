vendrel_test(ustream_oauth MODULES core platform parse ustream)
vendrel_test(ustream_stream MODULES core platform parse ustream)
vendrel_test(ustream_login MODULES core platform parse ustream)
