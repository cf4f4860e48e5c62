#pragma once

#include <QByteArray>

// A search answer in the service's shape (compact JSON, members in the
// service's order) with the given number of publications. Each publication
// has three authors, the first with an affiliation, three keywords and a
// journal or a conference: nine objects. abstractChars sets its size.
QByteArray serviceAnswerSample(int publications, int abstractChars);
