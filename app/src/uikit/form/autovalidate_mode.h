// When a form revalidates its fields by itself: never, or on every change once switched on.
#pragma once

enum class TAutovalidateMode { disabled, always };
