// The arguments of the full-screen share and export route; the shell's route table installs the page under
// this name.
#pragma once

#include <QList>
#include <string_view>

#include "core/navigation/route_arguments.h"
#include "features/horoscopes/horoscopes.h"

// "/share-export": the page for the horoscopes selected in a list.
struct TShareExportRoute {
  static constexpr std::string_view name = "share_export";
  TRequired<QList<THoroscope>> horoscopes;
};
