vendrel_test(ping MODULES core platform parse twitch)
