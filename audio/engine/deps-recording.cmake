# Recording parts: recording file names and the text colour of a recorded part (paths), the
# message about formats recorded as WAV (the program's message box with a numbered caption).
target_link_libraries(audio_engine PRIVATE core_paths core_text app_ui core_localization)
# The recording through the suite's driver clocked by the fake driver DLL runs driver threads and
# registers drivers machine-wide, so it runs in an executable of its own.
if(TARGET audio_engine_tests)
  get_target_property(recording_test_sources audio_engine_tests SOURCES)
  list(REMOVE_ITEM recording_test_sources ${CMAKE_CURRENT_SOURCE_DIR}/RecordingDravis.test.cpp)
  set_property(TARGET audio_engine_tests PROPERTY SOURCES ${recording_test_sources})
  orbelle_add_test_executable(audio_engine_recording_tests
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/RecordingDravis.test.cpp
    LIBS audio_engine app_shell app_ui core_localization audio_dravis ole32 user32)
  add_dependencies(audio_engine_recording_tests orbelle_fake_asio)
  set_property(SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/RecordingDravis.test.cpp APPEND PROPERTY
    COMPILE_DEFINITIONS "ORBELLE_FAKE_ASIO_DLL=\"$<TARGET_FILE:orbelle_fake_asio>\"")
endif()
