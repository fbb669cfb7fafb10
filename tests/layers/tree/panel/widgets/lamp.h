/*
 * Declares lamp(), which returns the constant 1; setting() calls it.
 */
#pragma once
int lamp();
