#pragma once
#ifdef __cplusplus
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <QtCore/QFuture>
#include <QtCore/QJsonObject>
#include <QtWidgets/QWidget>
#endif
