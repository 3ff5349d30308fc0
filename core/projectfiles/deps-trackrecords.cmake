# The track records: automation targets come from the automation library.
target_link_libraries(core_projectfiles PUBLIC audio_automation)
