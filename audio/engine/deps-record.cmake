# The record writer: its WAV sink writer (media), the block writer of take files (dispatch) and
# Media Foundation's samples and buffers.
target_link_libraries(audio_engine PUBLIC video_media app_dispatch mfplat mfuuid)
