# The scene, marker and link elements: the marker reader makes its transitions through the effect
# factory.
target_link_libraries(core_projectfiles PUBLIC audio_effects video_transitions)
