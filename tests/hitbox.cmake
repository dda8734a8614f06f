vendrel_test(hitbox_signin MODULES core platform parse hitbox)
vendrel_test(hitbox_ingest MODULES core platform parse hitbox)
# The sign-in and ingest calls read their answers with the JSON extraction, so whatever links
# the hitbox module needs the parse module too.
if(TARGET test_hitbox_checks AND TARGET vendrel_parse)
  target_link_libraries(test_hitbox_checks PRIVATE vendrel_parse)
endif()
