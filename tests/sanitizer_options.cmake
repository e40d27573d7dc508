# Included by CTest after the discovered GoogleTest cases (sanitizer build
# only): the test that asks the allocator for an impossible size needs the
# sanitizer's allocator to answer null instead of stopping the process.
set_tests_properties(Array.FailedGrowthDropsOnlyThatWrite PROPERTIES
  ENVIRONMENT_MODIFICATION "ASAN_OPTIONS=string_append::allocator_may_return_null=1")
