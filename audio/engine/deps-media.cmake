# Media Foundation for the file-audio pull (source readers), the real-time stretcher library for
# its speed change and the run-time track stretch, and the engine's sample stream.
include(${PROJECT_SOURCE_DIR}/cmake/Dependencies.cmake)
target_link_libraries(audio_engine PUBLIC audio_fxfilters audio_fxown orbelle::rubberband mfplat mfreadwrite mfuuid)
