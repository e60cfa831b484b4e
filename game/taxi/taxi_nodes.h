// The passenger side of the taxi game and its rival taxis: its node factories and the messages peers may send.
#pragma once

// Puts vzCreatePassenger, vzDropoff, vzTaxiEvent and vzCreateTaxiDriver into the node factory table and registers
// the passengers' wire messages with their sizes; once (later calls change nothing).
void InstallPassengerNodes();
