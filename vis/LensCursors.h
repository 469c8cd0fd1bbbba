#pragma once

// Cursor feedback of the two interaction styles.

class QWidget;

enum class ViewCursor { Cross, OpenHand, ZoomIn, ZoomOut };

// Sets the cursor of the view widget; does nothing without a widget. The lens
// cursors come from the application's resources, with the hot spot in the
// middle; a drawn lens stands in when a resource is missing.
void setViewCursor(QWidget *widget, ViewCursor cursor);
