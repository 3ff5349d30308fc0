# The engine state holds the driver's buffer descriptors and time records (our own declarations of
# the driver interface).
target_link_libraries(audio_engine PUBLIC platform_asio)
