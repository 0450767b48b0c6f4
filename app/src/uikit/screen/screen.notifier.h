// Publishes the screen class; the application root reports its size after each layout.
#pragma once

#include "uikit/screen/screen.state.h"
#include "core/providers/service_container.h"
#include "core/utils/notifier.h"

class ScreenNotifier : public TNotifier<TScreenState> {
  Q_OBJECT
 public:
  explicit ScreenNotifier(QObject* parent = nullptr) : TNotifier(TScreenState{}, parent) {}

  void setConstraints(QSize constraints) { setState(TScreenState::fromConstraints(constraints)); }
};

extern const TProvider<ScreenNotifier> screenProvider;
