vendrel_test(hitbox_signin MODULES core platform parse hitbox)
vendrel_test(hitbox_ingest MODULES core platform parse hitbox)
