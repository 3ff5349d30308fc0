# The third-party libraries cross-built by scripts/deps.sh from Debian source packages, offered as
# imported targets: orbelle::rubberband (real-time time stretcher), orbelle::samplerate
# (sample-rate converters), orbelle::kissfft (FFT with its real-input transform, float samples:
# `#include <kissfft/kiss_fftr.h>`) and orbelle::flac (libFLAC, static: `#include <FLAC/...>`,
# FLAC__NO_DLL comes with the target). They live in a cache outside the repo, ORBELLE_DEPS_DIR
# (default: the scripts' cache, $ORBELLE_CACHE/deps, i.e. ~/.cache/orbelle/deps), one folder per
# library, version and architecture. Include it from any CMake file that links one of them; it runs
# once.
include_guard(GLOBAL)

if(NOT ORBELLE_DEPS_DIR)
  if(DEFINED ENV{ORBELLE_DEPS_DIR})
    set(_deps $ENV{ORBELLE_DEPS_DIR})
  elseif(DEFINED ENV{ORBELLE_CACHE})
    set(_deps $ENV{ORBELLE_CACHE}/deps)
  elseif(DEFINED ENV{XDG_CACHE_HOME})
    set(_deps $ENV{XDG_CACHE_HOME}/orbelle/deps)
  else()
    set(_deps $ENV{HOME}/.cache/orbelle/deps)
  endif()
  set(ORBELLE_DEPS_DIR ${_deps} CACHE PATH "Cross-built third-party libraries (scripts/deps.sh)")
endif()

# orbelle_import_dependency(NAME VERSION LIBRARY): orbelle::NAME from
# ${ORBELLE_DEPS_DIR}/NAME-VERSION-${ORBELLE_ARCH}/{include,lib/libLIBRARY.a}.
function(orbelle_import_dependency name version library)
  set(dir ${ORBELLE_DEPS_DIR}/${name}-${version}-${ORBELLE_ARCH})
  if(NOT EXISTS ${dir}/.complete OR NOT EXISTS ${dir}/lib/lib${library}.a)
    message(FATAL_ERROR "${name} ${version} not found in ${dir}: run scripts/deps.sh")
  endif()
  add_library(orbelle::${name} STATIC IMPORTED GLOBAL)
  set_target_properties(orbelle::${name} PROPERTIES
    IMPORTED_LOCATION ${dir}/lib/lib${library}.a
    INTERFACE_INCLUDE_DIRECTORIES ${dir}/include)
  # The headers are third-party: no warnings of ours in them.
  set_property(TARGET orbelle::${name} PROPERTY INTERFACE_SYSTEM_INCLUDE_DIRECTORIES ${dir}/include)
endfunction()

orbelle_import_dependency(rubberband 3.3.0 rubberband)
orbelle_import_dependency(samplerate 0.2.2 samplerate)
orbelle_import_dependency(kissfft 131.1.0 kissfft)
orbelle_import_dependency(flac 1.4.2 FLAC)
# The static libFLAC: its headers must not declare the functions as DLL imports.
set_property(TARGET orbelle::flac PROPERTY INTERFACE_COMPILE_DEFINITIONS FLAC__NO_DLL)
