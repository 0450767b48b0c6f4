// Glyphs of the chart screen, its sheets, time bar and panels (Material Icons code points).
#pragma once

#include "uikit/widgets/icon.widget.h"

namespace TChartIcons {
inline TIcon expand() { return TIcon::material(0xf1ce); }           // open_in_full
inline TIcon swapVertical() { return TIcon::material(0xe8d5); }     // swap_vert
inline TIcon settings() { return TIcon::material(0xe8b8); }         // settings (cog)
inline TIcon moreVertical() { return TIcon::material(0xe5d4); }     // more_vert
inline TIcon house() { return TIcon::material(0xea44); }            // house
inline TIcon moonAndStars() { return TIcon::material(0xea46); }     // nights_stay
inline TIcon starOfLife() { return TIcon::material(0xe1eb); }       // emergency
inline TIcon locationOn() { return TIcon::material(0xe0c8); }       // location_on
inline TIcon locationOff() { return TIcon::material(0xe0c7); }      // location_off
inline TIcon palette() { return TIcon::material(0xe40a); }          // palette
inline TIcon tune() { return TIcon::material(0xe429); }             // tune (sliders)
inline TIcon fullscreen() { return TIcon::material(0xe5d0); }       // fullscreen
inline TIcon fullscreenExit() { return TIcon::material(0xe5d1); }   // fullscreen_exit
inline TIcon moreTime() { return TIcon::material(0xea5d); }         // more_time (clock and plus)
inline TIcon add() { return TIcon::material(0xe145); }              // add
inline TIcon remove() { return TIcon::material(0xe15b); }           // remove
inline TIcon restore() { return TIcon::material(0xe8b3); }          // restore
inline TIcon save() { return TIcon::material(0xe161); }             // save
inline TIcon edit() { return TIcon::material(0xe3c9); }             // edit
inline TIcon close() { return TIcon::material(0xe5cd); }            // close
inline TIcon calendar() { return TIcon::material(0xe935); }         // calendar_today
inline TIcon clock() { return TIcon::material(0xe8b5); }            // schedule
inline TIcon place() { return TIcon::material(0xe55f); }            // place
inline TIcon share() { return TIcon::material(0xe80d); }            // share
inline TIcon bin() { return TIcon::material(0xe872); }              // delete
inline TIcon arrowUp() { return TIcon::material(0xe316); }          // keyboard_arrow_up
inline TIcon arrowDown() { return TIcon::material(0xe313); }        // keyboard_arrow_down
}  // namespace TChartIcons
