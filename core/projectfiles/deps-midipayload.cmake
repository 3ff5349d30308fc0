# The MIDI, lyric and script payload elements: the payload classes of the MIDI, text and shell
# libraries and the Base64 of the text library.
target_link_libraries(core_projectfiles PUBLIC music_midi video_text app_shell core_text core_xml3)
