# The output stage's spectrum (the real-input FFT) and the built-in metronome clicks. The clicks are
# data resources: a resource object in a static library is never pulled in by the linker (nothing
# refers to a symbol of it), so the compiled resource goes straight onto the link line of every
# program that links the engine, and FindResourceW finds the clicks in that program.
target_link_libraries(audio_engine PUBLIC orbelle::kissfft)
enable_language(RC)
add_library(audio_engine_clicks OBJECT ${CMAKE_CURRENT_SOURCE_DIR}/metronome/Metronome.rc)
target_link_libraries(audio_engine INTERFACE $<TARGET_OBJECTS:audio_engine_clicks>)
add_dependencies(audio_engine audio_engine_clicks)
