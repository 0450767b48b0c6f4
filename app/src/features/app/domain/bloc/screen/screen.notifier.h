// Publishes the screen class; the application root reports its size after each layout.
#pragma once

#include "features/app/domain/bloc/screen/screen.state.h"
#include "providers/service_container.h"
#include "utils/notifier.h"

class ScreenNotifier : public TNotifier<TScreenState> {
  Q_OBJECT
 public:
  explicit ScreenNotifier(QObject* parent = nullptr) : TNotifier(TScreenState{}, parent) {}

  void setConstraints(QSize constraints) { setState(TScreenState::fromConstraints(constraints)); }
};

extern const TProvider<ScreenNotifier> screenProvider;
