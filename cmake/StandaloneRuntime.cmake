# standalone_runtime(TARGET): links the C++ runtime (libstdc++, libgcc) into TARGET itself. For
# edgefit and dyke, which use the standard library alone: a run then maps only the runtime code
# it calls, instead of the whole shared library with its symbol tables and relocations, which
# took about a megabyte of resident memory on every run, a third of a small run's peak. Left out
# under the sanitizers, whose runtimes expect the shared C++ library.
function(standalone_runtime target)
  if(NOT SANITIZE AND NOT FUZZING)
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
  endif()
endfunction()
