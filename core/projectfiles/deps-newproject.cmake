# The new-project dialog: the XML-template parameter dialog of the effect framework.
target_link_libraries(core_projectfiles PUBLIC audio_effects)
