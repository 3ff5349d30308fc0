# The track and mixer strip elements: panners and their listener (mixer), voice-capture settings
# (devices), transforming-track data (per-clip video effects), the bitmap-keeping switch (timeline
# drawing) and the project lookup (command dispatch).
target_link_libraries(core_projectfiles PUBLIC audio_mixer music_devices video_clipfx editor_drawing
  app_dispatch)
