# The choice of the ASIO driver: the driver-pick dialog's list view (common controls), its numbered
# texts and translation (localization), the options save (paths) and the message box (ui). Its
# tests show the dialog on the desktop, so they run in an executable of their own labelled
# "drawing" (one at a time), not among the engine's other tests.
target_link_libraries(audio_engine PRIVATE core_localization core_paths core_text app_ui comctl32)
if(TARGET audio_engine_tests)
  get_target_property(engine_test_sources audio_engine_tests SOURCES)
  list(REMOVE_ITEM engine_test_sources ${CMAKE_CURRENT_SOURCE_DIR}/AsioChoice.test.cpp)
  set_property(TARGET audio_engine_tests PROPERTY SOURCES ${engine_test_sources})
  orbelle_add_test_executable(audio_engine_choice_tests
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/AsioChoice.test.cpp
    LIBS audio_engine app_shell app_ui core_localization core_xml3 comctl32 ole32 user32
    LABELS drawing)
endif()
