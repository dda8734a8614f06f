vendrel_test(youtube_oauth MODULES core platform parse youtube)
vendrel_test(youtube_user MODULES core platform parse youtube)
