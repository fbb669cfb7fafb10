/*
 * Declares a getter whose definition passes on the result of lamp().
 */
#pragma once
int setting();
