# Files that do not join their folder's unity batches. posix_shim.cpp includes the system's socket
# headers, which clash with the Windows-shaped ones of its neighbours; x11_event_times.cpp brings
# Xlib's macros (through SDL's window-manager header); every other file here defines a
# file-local helper or constant under a name that a neighbour defines too.
#   QZ_UNITY_SKIP_<folder with / as _>: file names in that folder
set(QZ_UNITY_SKIP_engine_physics physics_world.cpp)
set(QZ_UNITY_SKIP_engine_render xml_elements.cpp)
set(QZ_UNITY_SKIP_engine_ui sprite_renderer.cpp)
set(QZ_UNITY_SKIP_frontend lobby.cpp mp_screen.cpp)
set(QZ_UNITY_SKIP_game_taxi passenger_render.cpp)
set(QZ_UNITY_SKIP_game_vehicles car_render.cpp vehicle_def.cpp)
set(QZ_UNITY_SKIP_game_world entity_camera.cpp)
set(QZ_UNITY_SKIP_platform_d3d9 d3d9_direct3d.cpp d3d9_fixed.cpp)
set(QZ_UNITY_SKIP_platform_dinput x11_event_times.cpp)
set(QZ_UNITY_SKIP_platform_sockets posix_shim.cpp)
set(QZ_UNITY_SKIP_tests_engine_audio mixer_test.cpp sound_control_test.cpp)
set(QZ_UNITY_SKIP_tests_engine_core object_test.cpp)
set(QZ_UNITY_SKIP_tests_engine_render shader_compiler_test.cpp texture_manager_test.cpp video_paths_test.cpp
    video_test.cpp)
set(QZ_UNITY_SKIP_tests_fuzz lobby_web_reply_fuzz.cpp)
set(QZ_UNITY_SKIP_tests_game_drivers race_driver_test.cpp)
set(QZ_UNITY_SKIP_tests_game_taxi taxi_character_test.cpp taxi_manager_test.cpp)
set(QZ_UNITY_SKIP_tests_game_vehicles car_light_pixels_test.cpp car_pixels_test.cpp)
set(QZ_UNITY_SKIP_tests_platform_d3d9 resource_test.cpp stream_ring_test.cpp)
set(QZ_UNITY_SKIP_tools_demodata network_screens.cpp models.cpp movies.cpp music.cpp race_assets.cpp sounds.cpp
    textures.cpp vehicle_effects.cpp vehicles.cpp world_writer.cpp)
set(QZ_UNITY_SKIP_tests_engine_net net_test.cpp)
set(QZ_UNITY_SKIP_tests_game_modes race_mission_test.cpp)
set(QZ_UNITY_SKIP_tests_editor node_rules_test.cpp)
