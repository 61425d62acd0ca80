# Read by CTest before it runs any test (a TEST_INCLUDE_FILES script): every test
# runs in the C.UTF-8 locale, which every Debian has, whatever the caller's, so
# that no verdict depends on it. A test of another locale sets that one itself.
set(ENV{LC_ALL} C.UTF-8)
unset(ENV{LANGUAGE})
