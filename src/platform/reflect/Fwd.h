// Names of the reflect module's types for headers that only pass them around.
#pragma once

namespace quarvel {

class LoadContext;
class CloneContext;
class Templates;
class EngineTestProbe;

namespace reflect {
template <class C>
class Register;
template <class S>
class RegisterStruct;
class StructField;
class AuthoredIds;
}  // namespace reflect

}  // namespace quarvel
