vendrel_test(concurrency MODULES core platform parse hitbox niconico)
