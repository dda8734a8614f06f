vendrel_test(youtube_live MODULES core platform parse youtube)
