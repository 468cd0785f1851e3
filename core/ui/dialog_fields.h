#pragma once
// Reading the plain number fields of the dialogs, and refusing what they
// hold: the framework's dialog exchange read a whole field as one number in
// the "C" locale and, on a refusal, put the focus back on the field at fault.

#include "platform/view_interfaces.h"

#include <QString>

#include <string>

class QLineEdit;
class QWidget;

// The whole text must be one number (surrounding blanks allowed).
bool ReadIntField(const QString& text, int& value);
bool ReadDoubleField(const QString& text, double& value);
// "Please enter a number.", with the mend when the text has a decimal comma.
std::string NotANumberMessage(const QString& text);

// Shows the text in a plain OK box (a Qt message box over parent when no box
// is given), under the caption when one is given.
void ShowPlainMessage(IMessageBox* box, QWidget* parent, const std::string& text,
                      const std::string& caption = {});

// Shows the text as ShowPlainMessage does, then selects the field's text and
// gives it the focus. Answers false, the result of the refused exchange.
bool RefuseField(IMessageBox* box, QWidget* parent, QLineEdit* field, const std::string& text);
