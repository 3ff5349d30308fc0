# The engine benchmark program (a measuring program, not a test; see bench/EngineBenchmark.cpp).
add_executable(engine_benchmark ${CMAKE_CURRENT_SOURCE_DIR}/bench/EngineBenchmark.cpp)
target_link_libraries(engine_benchmark PRIVATE audio_engine app_shell orbelle_warnings ole32 mfplat
  mfreadwrite mfuuid)
