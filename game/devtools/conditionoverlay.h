// The condition overlay of the debug pages: the level's condition nodes near
// the camera, named in the world with one mark per top-level term.
#pragma once

#include <cstddef>

struct CTConditionExpression;

// One 'Y' (true) or '-' (false) per top-level term of the expression, ended
// by a zero byte (an expression without terms gives an empty text). The text
// is cut to fit `size`.
void DescribeConditionTerms(const CTConditionExpression* expression, char* out, size_t size);
