vendrel_test(cdn MODULES cdn)
