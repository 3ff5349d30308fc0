# The driver host: its buffer-creation failure is told through the program's message box with a
# numbered text. Its tests run driver threads of their own and replace W::Windows(), so they run
# in an executable of their own, not among the engine's other tests.
target_link_libraries(audio_engine PRIVATE app_ui core_localization)
if(TARGET audio_engine_tests)
  get_target_property(engine_test_sources audio_engine_tests SOURCES)
  list(REMOVE_ITEM engine_test_sources ${CMAKE_CURRENT_SOURCE_DIR}/AsioHost.test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/AsioHostCom.test.cpp ${CMAKE_CURRENT_SOURCE_DIR}/AsioHostDravis.test.cpp)
  set_property(TARGET audio_engine_tests PROPERTY SOURCES ${engine_test_sources})
  orbelle_add_test_executable(audio_engine_asiohost_tests
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/AsioHost.test.cpp ${CMAKE_CURRENT_SOURCE_DIR}/AsioHostCom.test.cpp
      ${CMAKE_CURRENT_SOURCE_DIR}/AsioHostDravis.test.cpp
    LIBS audio_engine app_shell app_ui core_localization audio_dravis ole32 user32)
  # The end-to-end test loads the fake driver DLL from where the build writes it.
  add_dependencies(audio_engine_asiohost_tests orbelle_fake_asio)
  set_property(SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/AsioHostCom.test.cpp APPEND PROPERTY COMPILE_DEFINITIONS
    "ORBELLE_FAKE_ASIO_DLL=\"$<TARGET_FILE:orbelle_fake_asio>\"")
endif()
