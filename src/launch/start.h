// The Start button.
#pragma once

namespace launch {

// Brings the client and the sector files up to date, checks that the logon details are set,
// writes TopSky's data-link code file and the logon entries of every profile, then starts the
// client with the profile the user picks (a choice is offered only among several) and ends the
// program. The settings are read once, first, and serve the whole action.
void button_start();

}  // namespace launch
