vendrel_test(ping MODULES core platform parse twitch)
vendrel_test(twitch_ingest MODULES core platform parse twitch)
vendrel_test(twitch_channel MODULES core platform parse twitch)
