// Ties a text field to a TTextController: the field shows the controller's text and follows its changes;
// what the user types goes back into the controller.
#pragma once

class TTextController;
class TTextField;

void bindTextController(TTextField* field, TTextController* controller);
