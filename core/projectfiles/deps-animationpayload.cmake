# The animation and shader-visualisation payload elements fill the payloads of these libraries.
target_link_libraries(core_projectfiles PUBLIC video_text video_shaders)
