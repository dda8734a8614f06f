vendrel_test(library MODULES core platform)
vendrel_test(exchange MODULES core platform)
vendrel_test(hitbox_checks MODULES core platform parse hitbox)
vendrel_test(call_report MODULES core platform)
