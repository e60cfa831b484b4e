/*
 * Checks the named shader variables: the global table that turns names into ids, the blocks that
 * hold values under those ids, and the global list of defines. A block declares a variable,
 * setters store through the id, and look-ups climb from a block to its parents until one has it.
 * Ids and defines outlive a single test, so the names carry a prefix of their own and the define
 * test counts from the list's size at its start.
 */
#include "engine/render/shader_vars.h"

#include <gtest/gtest.h>

TEST(ShaderVars, NamesBecomeIdsInOrderAndKeepThem) {
    EXPECT_EQ(ShaderVarId(u""), -1);
    const int32_t a = ShaderVarId(u"VarsTest_A");
    const int32_t b = ShaderVarId(u"VarsTest_B");
    EXPECT_GE(a, 0);
    // Holds because both names are new and nothing registers another one between the two calls.
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ(ShaderVarId(u"VarsTest_A"), a);
    EXPECT_EQ(ShaderVarId(u"VarsTest_A[0]"), a);
    // Only the suffix [0] is dropped; element 1 is a separate name with its own id.
    EXPECT_NE(ShaderVarId(u"VarsTest_A[1]"), a);
    EXPECT_NE(ShaderVarId(u"varstest_a"), a);  // case-sensitive
    EXPECT_EQ(GetShaderVarName(a), u"VarsTest_A");
    EXPECT_EQ(GetShaderVarName(-1), u"");
    EXPECT_EQ(GetShaderVarName(1 << 30), u"");

    // Declaring "X[0]" is declaring "X"; a second declaration keeps one variable.
    vzShaderVars block;
    const int32_t bones = block.Declare(u"VarsTest_Bones[0]", kShaderVarMatrix, false);
    EXPECT_EQ(bones, ShaderVarId(u"VarsTest_Bones"));
    // The first declaration wins: the float type and the private flag given here are ignored, as
    // the checks below show.
    EXPECT_EQ(block.Declare(u"VarsTest_Bones", kShaderVarFloat, true), bones);
    ASSERT_EQ(block.variables.size(), 1u);
    const vzShaderVariable& v = *block.variables[0];
    EXPECT_EQ(v.name, u"VarsTest_Bones");
    EXPECT_EQ(v.type, kShaderVarMatrix);
    EXPECT_FALSE(v.IsPrivate());
    // The size shares this field with the flags and stays 0 until a value is set.
    EXPECT_EQ(v.sizeAndFlags, kShaderVarDeclared);
    EXPECT_EQ(v.owner, &block);
}

TEST(ShaderVars, ChildrenSetPublicAncestorsButNotPrivateOnes) {
    vzShaderVars root, child;
    child.SetParent(&root);
    const int32_t pub = root.Declare(u"VarsTest_Public", kShaderVarFloat, false);
    const int32_t priv = root.Declare(u"VarsTest_Private", kShaderVarFloat, true);
    const int32_t own = child.Declare(u"VarsTest_Own", kShaderVarFloat, true);

    child.SetFloat(pub, 2.0f);
    // Refused without a sign to the caller: value and change count of the private variable stay as
    // they were.
    child.SetFloat(priv, 3.0f);
    child.SetFloat(own, 4.0f);
    EXPECT_EQ(root.FindOwn(pub)->value, 2.0f);
    EXPECT_EQ(root.FindOwn(pub)->changeCount, 1);
    EXPECT_EQ(root.FindOwn(pub)->Size(), 4u);
    EXPECT_EQ(root.FindOwn(priv)->value, 0.0f);  // untouched
    EXPECT_EQ(root.FindOwn(priv)->changeCount, 0);
    EXPECT_EQ(child.FindOwn(own)->value, 4.0f);

    // The shader look-up finds private variables anywhere up the chain.
    EXPECT_EQ(FindShaderVar(&child, priv), root.FindOwn(priv));
    EXPECT_EQ(FindShaderVar(&child, own), child.FindOwn(own));
    EXPECT_EQ(FindShaderVar(&child, -1), nullptr);
    EXPECT_EQ(FindShaderVar(nullptr, pub), nullptr);

    // A child's variable of the same name hides the parent's for both look-ups.
    const int32_t shadowed = child.Declare(u"VarsTest_Public", kShaderVarFloat, false);
    EXPECT_EQ(shadowed, pub);
    // The search stops at the nearest block that has the id, so the child takes 5 and the root
    // keeps 2.
    child.SetFloat(pub, 5.0f);
    EXPECT_EQ(root.FindOwn(pub)->value, 2.0f);
    EXPECT_EQ(FindShaderVar(&child, pub)->value, 5.0f);

    // Undeclared ids and removed variables change nothing.
    float m[16] = {};
    // The name gets an id here, but no block in the chain declares it, so the value goes nowhere.
    child.SetMatrix(ShaderVarId(u"VarsTest_Nobody"), m);
    child.Undeclare(pub);
    // Removing a variable twice is allowed, and afterwards the root's variable is visible again.
    child.Undeclare(pub);
    EXPECT_EQ(FindShaderVar(&child, pub), root.FindOwn(pub));
}

TEST(ShaderVars, SetsStoreValuesAndSizes) {
    vzShaderVars block;
    const int32_t f = block.Declare(u"VarsTest_F", kShaderVarFloat, true);
    const int32_t m = block.Declare(u"VarsTest_M", kShaderVarMatrix, false);
    const int32_t t = block.Declare(u"VarsTest_T", kShaderVarTexture, false);
    const int32_t b = block.Declare(u"VarsTest_B5", kShaderVarBytes, false);
    EXPECT_EQ(block.FindOwn(m)->Data(), nullptr);  // a pointer variable without a value provides nothing

    float matrix[16] = {1};
    const uint8_t bytes[12] = {};
    block.SetFloat(f, 1.5f);
    block.SetMatrix(m, matrix);
    block.SetTexture(t, reinterpret_cast<vzTexture*>(&block));
    block.SetValue(b, bytes, 12);
    // The same bytes again still raise the count: it counts sets, not differences.
    block.SetValue(b, bytes, 12);

    const vzShaderVariable& vf = *block.FindOwn(f);
    EXPECT_EQ(*static_cast<const float*>(vf.Data()), 1.5f);
    EXPECT_EQ(vf.sizeAndFlags, kShaderVarDeclared | kShaderVarPrivate | 4u);
    // The block keeps the caller's pointer and copies nothing, so the array must live as long as
    // the variable is read.
    EXPECT_EQ(block.FindOwn(m)->Data(), matrix);
    EXPECT_EQ(block.FindOwn(m)->Size(), 64u);
    EXPECT_EQ(block.FindOwn(t)->Texture(), reinterpret_cast<vzTexture*>(&block));
    EXPECT_EQ(block.FindOwn(t)->Size(), 24u);
    EXPECT_EQ(block.FindOwn(b)->Size(), 12u);
    EXPECT_EQ(block.FindOwn(b)->changeCount, 2);
}

TEST(ShaderVars, DefinesKeepTheirOrder) {
    const size_t before = ShaderDefines().size();
    AddShaderDefine(u"VARS_TEST_A", u"1");
    AddShaderDefine(u"VARS_TEST_A", u"2");
    const std::vector<vzShaderDefine> list = ShaderDefines();
    ASSERT_EQ(list.size(), before + 2);
    // A repeated name neither replaces nor merges with the earlier entry.
    EXPECT_EQ(list[before], (vzShaderDefine{u"VARS_TEST_A", u"1"}));
    EXPECT_EQ(list[before + 1], (vzShaderDefine{u"VARS_TEST_A", u"2"}));
}
