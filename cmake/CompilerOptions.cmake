# Warnings, static runtime for Windows, and the sanitizer configuration.

if(MSVC)
  add_compile_options(/W4)
else()
  add_compile_options(-Wall -Wextra -Wno-unused-parameter)
endif()

if(WIN32 AND NOT MSVC)
  # Every program of the build (the DLL, the tests, the tools and, with
  # WF_BENCH, the benchmark drivers) depends only on system DLLs.
  add_link_options(-static -static-libgcc -static-libstdc++)
  add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601 WINVER=0x0601)
endif()

if(WF_SANITIZE)
  set(WF_SANITIZER_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_compile_options(${WF_SANITIZER_FLAGS})
  add_link_options(${WF_SANITIZER_FLAGS})
endif()
