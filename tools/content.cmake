# The demo content recipe: builds ${CMAKE_BINARY_DIR}/data, the folder the game runs in.
#  - every file below content/ is copied to the same place below data/;
#  - the folders in QUORRIN_DATA_FOLDERS are created;
#  - each quorrin_content() step runs a program of tools/programs/ inside data/.
# The target demo_content (part of ALL) builds all of it.

set(QUORRIN_DATA_DIR ${CMAKE_BINARY_DIR}/data)
file(MAKE_DIRECTORY ${QUORRIN_DATA_DIR})

# Folders the game expects beside its files, relative to data/ (demo names are lower case).
set(QUORRIN_DATA_FOLDERS
  models models/textures bitmaps bitmaps/sfx bitmaps/640x480 bitmaps/320x240 vkb640x480 vkb320x240
  save temp campaign scenarios terrain sounds music movies)

set(content_outputs "")

# quorrin_content(OUTPUTS <files relative to data/> COMMAND <program target> [args...]
#                 [DEPENDS <source files>])
# Runs the program with the arguments inside data/ (the outputs' folders made first), so it writes the
# game's own relative paths.
function(quorrin_content)
  cmake_parse_arguments(ARG "" "" "OUTPUTS;COMMAND;DEPENDS" ${ARGN})
  list(POP_FRONT ARG_COMMAND program)
  set(outputs "")
  set(folders ${QUORRIN_DATA_DIR})
  foreach(output IN LISTS ARG_OUTPUTS)
    list(APPEND outputs ${QUORRIN_DATA_DIR}/${output})
    get_filename_component(folder ${QUORRIN_DATA_DIR}/${output} DIRECTORY)
    list(APPEND folders ${folder})
  endforeach()
  list(REMOVE_DUPLICATES folders)
  add_custom_command(OUTPUT ${outputs}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folders}
    COMMAND $<TARGET_FILE:${program}> ${ARG_COMMAND}
    DEPENDS ${program} ${ARG_DEPENDS}
    WORKING_DIRECTORY ${QUORRIN_DATA_DIR}
    COMMENT "Content: ${ARG_OUTPUTS}"
    VERBATIM)
  set(content_outputs ${content_outputs} ${outputs} PARENT_SCOPE)
endfunction()

# Text sources, copied as they are.
set(content_source ${CMAKE_SOURCE_DIR}/content)
file(GLOB_RECURSE content_files CONFIGURE_DEPENDS RELATIVE ${content_source} ${content_source}/*)
foreach(file IN LISTS content_files)
  add_custom_command(OUTPUT ${QUORRIN_DATA_DIR}/${file}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${content_source}/${file} ${QUORRIN_DATA_DIR}/${file}
    DEPENDS ${content_source}/${file}
    COMMENT "Content: ${file}"
    VERBATIM)
  list(APPEND content_outputs ${QUORRIN_DATA_DIR}/${file})
endforeach()

# Generated content: one quorrin_content() call per file set.

# Every standard sound cue (sounds/*.wav; one named here) and the two music tracks.
quorrin_content(OUTPUTS sounds/click.wav sounds/napalmshotlnch.wav music/track01.wav music/track02.wav COMMAND make_sounds sounds music)

# The logo, intro and won-campaign movies.
quorrin_content(OUTPUTS movies/Logo.avi movies/Intro.avi movies/woncampaign.avi COMMAND make_movies movies)

# The debug triangles' checkerboard, demo textures, the game's material scripts and the effect materials.
quorrin_content(OUTPUTS bitmaps/checkerboard.bmp models/textures/stone.bmp models/textures/water.bmp
  models/textures/water1.bmp models/textures/water2.bmp models/textures/water3.bmp models/textures/marker.tga
  models/textures/quorrin.cxp models/textures/qrnalpha.cxp bitmaps/sfx/spark.tga bitmaps/sfx/spark.bmp
  bitmaps/sfx/smoke.bmp bitmaps/sfx/explosion_anim.tga bitmaps/sfx/explosion_anim.bmp bitmaps/sfx/alphafx.cxp bitmaps/sfx/clrkeyfx.cxp bitmaps/sfx/specialfx.cxp
  COMMAND make_textures bitmaps models\\textures bitmaps\\sfx)

# The demo models: a stone building (".sob", its walls in the demo texture stone.bmp), the avatar (".sob"),
# a creature (".3ds"), the houses' footprint texture, and a model with its texture for every unit, building
# and scenery kind (tools/writers/DemoUnits.cpp).
set(QUORRIN_DEMO_UNIT_MODELS aaa strider floater crawler crawlerturret hive animaplant storage fence guntower
  mine barracks radar fountain rune tree relic crystal mothership boulder)
set(unit_model_outputs "")
foreach(model IN LISTS QUORRIN_DEMO_UNIT_MODELS)
  list(APPEND unit_model_outputs models/${model}.sob models/textures/${model}.bmp)
endforeach()
quorrin_content(OUTPUTS models/building.sob models/avatar.sob models/creature.3ds models/textures/footprint.bmp
  models/textures/footprint.tga ${unit_model_outputs} models/weapons/missile.sob models/gibs/redchunk.sob
  COMMAND make_models models models\\textures)

# The animated creatures and the lightning bolt: each one's text model and motions in a folder of its
# own, and the motion database that names them.
set(creature_files models/motions.dat)
foreach(kind crawler strider floater aaa)
  list(APPEND creature_files models/${kind}/${kind}.poz)
  foreach(motion run walk attack attack2 idle die work eat)
    list(APPEND creature_files models/${kind}/${kind}${motion}.mot)
  endforeach()
endforeach()
list(APPEND creature_files models/lightning/lightning.poz models/lightning/lightning.mot)
quorrin_content(OUTPUTS ${creature_files} COMMAND make_creatures Models)

# The four font bitmaps, rendered from the fixed-pitch face.
quorrin_content(OUTPUTS bitmaps/qrfont6.bmp bitmaps/qrfont13.bmp bitmaps/qrfont30.bmp bitmaps/qrfont55.bmp
  COMMAND make_fonts bitmaps)

# The menu's top bar, its fringe and the selection marker; the loading screen's backgrounds, start
# button and progress pictures.
set(progress_pictures "")
foreach(step RANGE 1 21)
  string(LENGTH "${step}" digits)
  if(digits EQUAL 1)
    list(APPEND progress_pictures bitmaps/load00${step}.bmp)
  else()
    list(APPEND progress_pictures bitmaps/load0${step}.bmp)
  endif()
endforeach()
string(REPLACE "bitmaps/" "vkb320x240/" low_progress_pictures "${progress_pictures}")
quorrin_content(OUTPUTS bitmaps/menubar.bmp bitmaps/menubarfringe.bmp bitmaps/menuselect.bmp
  bitmaps/loading.bmp bitmaps/credits.bmp bitmaps/connectingwin.bmp bitmaps/briefingbutton.bmp ${progress_pictures}
  vkb320x240/menubar.bmp vkb320x240/menubarfringe.bmp vkb320x240/menuselect.bmp vkb320x240/briefingbutton.bmp
  ${low_progress_pictures}
  COMMAND make_menu_bitmaps bitmaps vkb320x240)

# The in-game interface's panel background, fringes, screen-message strips, panel buttons, command
# buttons, bars, tanks, gauge, big map pieces and the demo units' icons.
set(interface_buttons "")
foreach(name bmchat bmchatsel bmchatroll bmcreatures bmcreaturessel bmcreaturesroll bmobjectives
    bmobjectivessel bmobjectivesroll bmplants bmpplantssel bmplantsroll bmup bmupsel bmuproll left
    leftselected leftrollover right rightselected rightrollover florafauna florafaunaselected
    florafaunarollover fauna faunaselected faunarollover flora floraselected florarollover)
  list(APPEND interface_buttons bitmaps/${name}.bmp)
endforeach()
quorrin_content(OUTPUTS bitmaps/statusbar.bmp bitmaps/fringe1.bmp bitmaps/fringe2.bmp bitmaps/fringe3.bmp
  bitmaps/bigmapfringe1.bmp bitmaps/chatbar.bmp bitmaps/chatbarend.bmp ${interface_buttons}
  bitmaps/iconselected.bmp bitmaps/fow.bmp bitmaps/mapicons.bmp bitmaps/kestrune.bmp bitmaps/hollowmere.bmp
  bitmaps/zeza1.bmp bitmaps/zeza2.bmp bitmaps/zeza3.bmp
  bitmaps/army08.bmp
  bitmaps/hb0008.bmp bitmaps/hbnum008.bmp bitmaps/kMoveTo8.bmp
  vkb320x240/statusbar.bmp vkb320x240/fringe1.bmp vkb320x240/kMoveTo.bmp vkb320x240/hb001.bmp
  COMMAND make_interface_bitmaps bitmaps vkb320x240)

# The game's cursors (six animated shapes, 18 frames) and the error screen's window, both also at 320 x 240,
# and the low-frame-rate indicator's two pictures.
set(cursor_frames "")
foreach(folder bitmaps vkb320x240)
  foreach(frame RANGE 1 8)
    list(APPEND cursor_frames ${folder}/curnorm00${frame}.bmp)
  endforeach()
  foreach(stem curgo curkill curobj curkillx curobjx)
    list(APPEND cursor_frames ${folder}/${stem}001.bmp ${folder}/${stem}002.bmp)
  endforeach()
endforeach()
quorrin_content(OUTPUTS ${cursor_frames} bitmaps/ErrorWin.bmp bitmaps/slowframe1.bmp bitmaps/slowframe2.bmp
  vkb320x240/ErrorWin.bmp COMMAND make_cursors bitmaps vkb320x240)

# The demo scenario's briefing (full and low resolution) and its picture.
quorrin_content(OUTPUTS scenarios/kestrune0.txt scenarios/kestrune0low.txt bitmaps/briefkestrune.bmp
  vkb320x240/briefkestrune.bmp COMMAND make_briefings scenarios bitmaps vkb320x240)

# The default scenario, its map of hills around a lake and the ground and sky textures it names, and the
# skirmish on the same map.
set(ground_textures "")
foreach(set grass sand rock)
  list(APPEND ground_textures models/textures/${set}.bmp models/textures/${set}2.bmp
    models/textures/${set}3.bmp models/textures/${set}4.bmp)
endforeach()
foreach(set sand rock)
  foreach(edge RANGE 1 8)
    list(APPEND ground_textures models/textures/${set}edge${edge}.bmp)
  endforeach()
endforeach()
quorrin_content(OUTPUTS scenarios/kestrune.kst scenarios/hollowmere.kst terrain/kestrune.tgf ${ground_textures}
  models/textures/sky.bmp COMMAND make_scenarios scenarios terrain models\\textures)

# The demo campaign: its file, and each mission's scenario and briefing in the campaign folder.
set(campaign_files ZezaRAraruz.cam)
foreach(mission zeza1 zeza2 zeza3)
  list(APPEND campaign_files campaign/${mission}.kst campaign/${mission}0.txt campaign/${mission}0low.txt)
endforeach()
quorrin_content(OUTPUTS ${campaign_files} COMMAND make_campaign campaign)

# The end-of-game screens' pages, tab markers and icons.
set(end_pictures bitmaps/vicdefsingle.bmp bitmaps/vicdefsingledefeat.bmp bitmaps/vicdefmulti.bmp
  bitmaps/scoreicon.bmp bitmaps/killicon.bmp bitmaps/razingicon.bmp bitmaps/animar.bmp bitmaps/animag.bmp
  bitmaps/animab.bmp bitmaps/creatureicon.bmp bitmaps/structureicon.bmp)
foreach(n RANGE 1 6)
  list(APPEND end_pictures bitmaps/multidot${n}.bmp)
endforeach()
quorrin_content(OUTPUTS ${end_pictures} COMMAND make_end_pictures bitmaps)

set(folder_commands "")
foreach(folder IN LISTS QUORRIN_DATA_FOLDERS)
  list(APPEND folder_commands COMMAND ${CMAKE_COMMAND} -E make_directory ${QUORRIN_DATA_DIR}/${folder})
endforeach()
add_custom_target(demo_content ALL ${folder_commands}
  DEPENDS ${content_outputs}
  COMMENT "Demo content in ${QUORRIN_DATA_DIR}"
  VERBATIM)
