# Plug-in processing: the out-of-process MIDI byte array is an OLE safe array.
target_link_libraries(audio_engine PUBLIC oleaut32)
