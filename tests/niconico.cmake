vendrel_test(niconico MODULES core platform parse niconico)
