# Debian's hardening flags (dpkg-buildflags, hardening=+all) for the
# optimised builds the package is made from: stack protector, fortified
# functions, format checks, full RELRO with immediate binding. The compiler
# makes position-independent executables by default on Debian. Debug info
# and the optimisation level stay the build type's own; the sanitizer and
# fuzz builds, and a system without dpkg-buildflags, go without.
option(QV_HARDENING "Add the distribution's hardening flags to optimised builds" ON)
find_program(QV_DPKG_BUILDFLAGS dpkg-buildflags)
if(QV_HARDENING AND QV_DPKG_BUILDFLAGS AND QV_SANITIZE STREQUAL "" AND NOT QV_FUZZ
   AND CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
  function(qv_buildflags var what)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                            ${QV_DPKG_BUILDFLAGS} --get ${what}
                    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    list(FILTER flags EXCLUDE REGEX "^(-g.*|-O.*|-f(file|debug|macro)-prefix-map=.*)$")
    set(${var} ${flags} PARENT_SCOPE)
  endfunction()
  qv_buildflags(qv_cppflags CPPFLAGS)
  qv_buildflags(qv_cxxflags CXXFLAGS)
  qv_buildflags(qv_ldflags LDFLAGS)
  # The tests are compiled at -O0 for build time, where the fortified
  # functions do not exist (glibc warns on every file): they go without.
  file(GLOB_RECURSE qv_test_lists ${CMAKE_SOURCE_DIR}/tests/CMakeLists.txt)
  set(qv_test_dirs)
  foreach(l IN LISTS qv_test_lists)
    get_filename_component(d ${l} DIRECTORY)
    list(APPEND qv_test_dirs ${d})
  endforeach()
  list(JOIN qv_test_dirs "$<SEMICOLON>" qv_test_dirs)
  foreach(f IN LISTS qv_cppflags qv_cxxflags)
    if(f MATCHES "^-D_FORTIFY_SOURCE")
      add_compile_options("$<$<NOT:$<IN_LIST:$<TARGET_PROPERTY:SOURCE_DIR>,${qv_test_dirs}>>:${f}>")
    else()
      add_compile_options(${f})
    endif()
  endforeach()
  add_link_options(${qv_ldflags})
  message(STATUS "Hardening flags: ${qv_cppflags} ${qv_cxxflags} ${qv_ldflags}")
endif()
