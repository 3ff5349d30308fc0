# Saving and opening the project document: the project package of the updater, the document
# upgrade and pan setup of the audio engine.
target_link_libraries(core_projectfiles PUBLIC online_updater audio_engine)
